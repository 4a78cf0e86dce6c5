// app/demo_tables.h: the sample tables of the demo directory `make run`
// starts in: a keyed customer table, an unkeyed notes table with a memo
// field, and a keyed orders table whose first field is the customer key.
// They are written through the storage engine's own create and write
// routines, so they are tables as the program makes them.
#pragma once
#include <string>
#include <vector>

namespace app {

struct DemoCustomer {
  const char* number;  // the key: "C" and three digits
  const char* name;
  const char* city;
};
struct DemoOrder {
  const char* customer;  // a DemoCustomer's number
  int order;             // with the customer, the key
  const char* item;
  int quantity;
  double price;
};
struct DemoNote {
  const char* subject;
  std::string text;      // the memo; some pass its field's inline part
};

// The rows written (tests compare the tables with them).
const std::vector<DemoCustomer>& demo_customers();
const std::vector<DemoOrder>& demo_orders();
const std::vector<DemoNote>& demo_notes();
// The table file names written into the directory.
extern const char* const kDemoTableNames[3];

// Writes the tables into directory (which must exist): each table is made
// in a fresh directory beside it and its files renamed into place, so a
// failed run leaves the old tables whole. "" on success, else what failed.
std::string write_demo_tables(const std::string& directory);

}  // namespace app
