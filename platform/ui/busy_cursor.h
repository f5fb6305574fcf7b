#pragma once

// The mouse shows the program busy while one lives; they nest. One class for
// both systems; each back end sets its system's cursor.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  // What the back end puts back at the end (none where nothing was set).
  void* saved_ = nullptr;
};
