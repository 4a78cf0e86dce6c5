// modes/locate_view_order.h: showing the current table in the order of a
// secondary index on a field: from the Image menu (the field picked first)
// or by the key on the current field; an index that does not exist yet is
// built after a confirmation.
#pragma once

namespace modes {

constexpr int kMsgNoImageForOrder = 421, kMsgOrderContext = 330, kMsgOrderRecordColumn = 331,
              kMsgOrderMemo = 496, kMsgNoPrimaryKey = 323, kMsgIndexBuildLocked = 659, kMsgIndexBuildFailed = 352;
constexpr int kMenuConfirmIndex = 78, kChoiceConfirmBack = 31200;
constexpr int kOrderLabelsMax = 50;

int view_by_index_command();
int view_by_index_of_field();

}  // namespace modes
