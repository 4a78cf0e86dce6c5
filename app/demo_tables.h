// app/demo_tables.h: the sample tables of the demo directory `make run`
// starts in: a keyed customer table, an unkeyed notes table with a memo
// field, and a keyed orders table whose first field is the customer key.
// They are written through the storage engine's own create and write
// routines, so they are tables as the program makes them. The demo
// directory adds what shows the desktop at work around them: a keyed stock
// table longer than any window, a maintained secondary index of CUSTOMER by
// City, the form of CUSTOMER with ORDERS as its linked detail, and a
// validity check of ORDERS' Cust No (the PICTURE "C###" and CUSTOMER as its
// lookup table).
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
struct DemoStock {
  std::string item;         // the key: "S" and four digits
  std::string description;
  std::string bin;
  int on_hand;
  double price;
};

// The rows written (tests compare the tables with them).
const std::vector<DemoCustomer>& demo_customers();
const std::vector<DemoOrder>& demo_orders();
const std::vector<DemoNote>& demo_notes();
// The demo directory's stock rows, in key order.
constexpr int kDemoStockCount = 300;
std::vector<DemoStock> demo_stock();
// The table file names written into the directory.
extern const char* const kDemoTableNames[3];
// What the demo directory holds besides: the stock table, the index, the
// forms and the validity check.
constexpr const char* kDemoStockTable = "STOCK.DB";
constexpr const char* kDemoIndexLabel = "City";
constexpr const char* kDemoCheckPicture = "C###";

// Writes the tables into directory (which must exist): each table is made
// in a fresh directory beside it and its files renamed into place, so a
// failed run leaves the old tables whole. "" on success, else what failed.
std::string write_demo_tables(const std::string& directory);
// The demo directory `make run` starts in: the tables and the rest, made the
// same way. "" on success, else what failed.
std::string write_demo_directory(const std::string& directory);

}  // namespace app
