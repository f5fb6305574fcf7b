// The decisions the purge takes about links and file dates, on a file system
// of the test's own: every system's links (symbolic links, junctions, volume
// mount points) and creation times can be shown here, also where the real file
// system cannot make them (Wine).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/fs/path.h"
#include "tests/purge/purge_fixture.h"

namespace purge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A tree in memory. Folders are listed in the order their entries were added;
// every call that changes something is written to the journal.
struct FakeTree {
  struct Node {
    fsys::Entry entry;
    std::vector<std::string> children;  // paths, for folders
  };
  std::map<std::string, Node> nodes;  // by path below the base, "" for the base
  std::vector<std::string> journal;
  std::uint64_t nextId = 1;

  FakeTree() { nodes[""].entry.type = fsys::EntryType::Directory; }

  void add(const std::string& path, fsys::EntryType type, FileTime created, FileTime written,
           std::uint32_t attributes = 0) {
    const auto slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    Node& node = nodes[path];
    node.entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
    node.entry.type = type;
    node.entry.attributes = attributes;
    node.entry.creationTime = created;
    node.entry.lastWriteTime = written;
    node.entry.fileId = nextId++;
    nodes[parent].children.push_back(path);
  }
  bool has(const std::string& path) const { return nodes.count(path) != 0; }
  void remove(const std::string& path) {
    const auto slash = path.rfind('/');
    auto& siblings = nodes[slash == std::string::npos ? "" : path.substr(0, slash)].children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), path));
    nodes.erase(path);
  }
};

class FakeFolder : public fsys::Folder {
 public:
  FakeFolder(FakeTree& tree, std::string path) : tree_(tree), path_(std::move(path)) {}

  // The listing is the folder as it was when it began, as a system's is.
  bool next(fsys::Entry& entry) override {
    if (!listed_) {
      listing_ = tree_.nodes.at(path_).children;
      listed_ = true;
    }
    while (at_ < listing_.size()) {
      const auto node = tree_.nodes.find(listing_[at_++]);
      if (node == tree_.nodes.end()) continue;
      entry = node->second.entry;
      return true;
    }
    return false;
  }
  std::unique_ptr<fsys::Folder> openFolder(const fsys::Entry& entry) override {
    return open(entry.name);
  }
  std::unique_ptr<fsys::Folder> openFolder(const std::string& name) override { return open(name); }
  fsys::OpenFailure lastOpenFailure() const override { return failure_; }
  void resetAttributes() override { tree_.journal.push_back("reset " + path_); }
  void resetFileAttributes(const fsys::Entry& entry) override {
    tree_.journal.push_back("reset " + child(entry.name));
  }
  fsys::Outcome deleteFile(const std::string& name) override {
    tree_.journal.push_back("delete " + child(name));
    tree_.remove(child(name));
    return {};
  }
  fsys::Outcome removeFolder(const std::string& name) override {
    const std::string path = child(name);
    if (!tree_.nodes.at(path).children.empty())
      return {39, "Directory not empty", fsys::Outcome::Condition::NotEmpty};
    tree_.journal.push_back("remove " + path);
    tree_.remove(path);
    return {};
  }
  fsys::Outcome createFolder(const std::string& name) override {
    if (tree_.has(child(name))) return {17, "File exists", fsys::Outcome::Condition::Exists};
    tree_.add(child(name), fsys::EntryType::Directory, 0, 0);
    return {};
  }

 private:
  std::string child(const std::string& name) const {
    return path_.empty() ? name : path_ + "/" + name;
  }
  std::unique_ptr<fsys::Folder> open(const std::string& name) {
    const std::string path = child(name);
    tree_.journal.push_back("open " + path);
    // A link is never opened as a folder, as the real back ends refuse it.
    if (!tree_.has(path)) return refuse(fsys::OpenFailure::Kind::Missing);
    switch (tree_.nodes.at(path).entry.type) {
      case fsys::EntryType::Directory:
        failure_ = {};
        return std::make_unique<FakeFolder>(tree_, path);
      case fsys::EntryType::Link:
        return refuse(fsys::OpenFailure::Kind::Link);
      default:
        return refuse(fsys::OpenFailure::Kind::NotAFolder);
    }
  }
  std::unique_ptr<fsys::Folder> refuse(fsys::OpenFailure::Kind kind) {
    failure_ = {kind, {}};
    return nullptr;
  }

  FakeTree& tree_;
  std::string path_;
  std::vector<std::string> listing_;
  bool listed_ = false;
  std::size_t at_ = 0;
  fsys::OpenFailure failure_;
};

class FakeFileSystem : public fsys::FileSystem {
 public:
  explicit FakeFileSystem(FakeTree& tree) : tree_(tree) {}
  std::unique_ptr<fsys::Folder> openPath(const std::string&,
                                         const std::vector<std::string>& below) override {
    std::string path;
    for (const std::string& name : below) path += (path.empty() ? "" : "/") + name;
    if (!tree_.has(path)) return nullptr;
    return std::make_unique<FakeFolder>(tree_, path);
  }

 private:
  FakeTree& tree_;
};

class LinkRules : public ::testing::Test {
 protected:
  LinkRules() {
    folders.BaseDir = std::string("B:") + kPathDelimiter;
    folders.FolderNames = {"05"};
    folders.FolderCount = 1;
    purger.setSink(&log);
    tree.add("05", fsys::EntryType::Directory, 0, 0);
  }
  FileTime hoursOld(double hours) const { return fileTimeOf(hoursBefore(testNow(), hours)); }

  FakeTree tree;
  FakeFileSystem fileSystem{tree};
  settings::FolderSet folders;
  FakeControls controls;
  TestLog log{controls};
  ManualClock clock{testNow()};
  FixedBias bias{kTestBiasSeconds};
  Purger purger{controls, folders, clock, bias, fileSystem};
};

constexpr std::uint32_t kFolderLink = fsys::kAttrDirectory | fsys::kAttrReparsePoint;

// A junction or a link to a folder carries the directory attribute: it is
// still judged by its own date and deleted as itself, never opened.
TEST_F(LinkRules, LinkToAFolderIsJudgedAndDeletedAsItselfNeverWalked) {
  controls.daysText = "7";
  tree.add("05/old-link", fsys::EntryType::Link, hoursOld(30 * 24), hoursOld(30 * 24), kFolderLink);
  tree.add("05/young-link", fsys::EntryType::Link, hoursOld(1), hoursOld(1), kFolderLink);
  tree.add("05/tool.exe", fsys::EntryType::Link, hoursOld(1), hoursOld(1), fsys::kAttrReparsePoint);

  purger.CleanAllFolders();

  EXPECT_THAT(tree.journal,
              ElementsAre("open 05", "reset 05", "reset 05/old-link", "delete 05/old-link",
                          "reset 05/tool.exe", "delete 05/tool.exe"))
      << "no link is opened as a folder";
  EXPECT_TRUE(tree.has("05/young-link"));
  EXPECT_THAT(controls.memo,
              ElementsAre(HasSubstr(pathOf("05/old-link")), HasSubstr(pathOf("05/tool.exe"))));
}

// A configured folder that is a junction (as Windows lists one) is not
// entered, and its line says why; the next folder is cleaned as usual.
TEST_F(LinkRules, TopFolderThatIsAJunctionIsPassedOverWithALine) {
  controls.daysText = "-1";
  tree.remove("05");
  tree.add("05", fsys::EntryType::Link, hoursOld(30 * 24), hoursOld(30 * 24), kFolderLink);
  tree.add("07", fsys::EntryType::Directory, 0, 0);
  tree.add("07/old.txt", fsys::EntryType::File, hoursOld(30 * 24), hoursOld(30 * 24));
  folders.FolderNames = {"05", "07"};
  folders.FolderCount = 2;

  purger.CleanAllFolders();

  EXPECT_TRUE(tree.has("05"));
  EXPECT_THAT(controls.memo,
              ElementsAre(folders.BaseDir + "05" + log_tags::kSkipped + "符号链接，不跟随",
                          HasSubstr(pathOf("07/old.txt"))));
}

// The creation date decides with date type 0, the last-write date otherwise:
// shown with both dates apart, which Wine's file system cannot hold.
TEST_F(LinkRules, DateTypeChoosesTheCreationOrTheLastWriteTime) {
  controls.daysText = "7";
  tree.add("05/created-old", fsys::EntryType::File, hoursOld(30 * 24), hoursOld(1));
  tree.add("05/written-old", fsys::EntryType::File, hoursOld(1), hoursOld(30 * 24));

  controls.dateType = 0;
  purger.CleanAllFolders();
  EXPECT_FALSE(tree.has("05/created-old"));
  EXPECT_TRUE(tree.has("05/written-old"));
  ASSERT_EQ(controls.memo.size(), 1u);
  EXPECT_THAT(controls.memo[0], HasSubstr(FormatIsoDate(localOf(hoursBefore(testNow(), 30 * 24)))));

  controls.dateType = 1;
  purger.CleanAllFolders();
  EXPECT_FALSE(tree.has("05/written-old"));
}

TEST_F(LinkRules, EmptiedFoldersAreRemovedButNoLinkIsTakenForOne) {
  controls.daysText = "-1";
  tree.add("05/a", fsys::EntryType::Directory, 0, 0);
  tree.add("05/a/f", fsys::EntryType::File, hoursOld(1), hoursOld(1));
  tree.add("05/mount", fsys::EntryType::Link, hoursOld(1), hoursOld(1), kFolderLink);

  purger.CleanAllFolders();

  EXPECT_THAT(tree.nodes.at("05").children, IsEmpty());
  EXPECT_THAT(tree.journal,
              ElementsAre("open 05", "reset 05", "open 05/a", "reset 05/a", "reset 05/a/f",
                          "delete 05/a/f", "remove 05/a", "reset 05/mount", "delete 05/mount"));
}

}  // namespace
}  // namespace purge::testing
