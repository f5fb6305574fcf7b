#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Table tests: every row of a TEST_P table has a `name`, which is both its
// test name and what a failure prints of it. A test file brings the printer
// in with `using table_rows::operator<<;` inside the namespace of its rows
// (GoogleTest finds the printer in the row type's namespace only) and names
// its rows with table_rows::RowName().
namespace table_rows {

template <typename Row>
auto operator<<(std::ostream& os, const Row& row) -> decltype(row.name, os) {
  return os << row.name;
}

struct RowName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace table_rows
