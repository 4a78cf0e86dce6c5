// views/typed_value_state.h: the typed values' state record, part of
// ViewsState (the routines on it: views/typed_value.h).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace views {

struct AcceptSpec;       // views/typed_value.h
struct TypedFieldBlock;  // views/typed_value_field.h

// The typed values' state; part of ViewsState.
struct TypedValueState {
  AcceptSpec* accept = nullptr;            // the ACCEPT whose field the editor holds; null none
  TypedFieldBlock* editing = nullptr;      // the typed field the editor holds; null none
  uint8_t field_insert_mode = 1;           // the fields' insert (1) or overwrite (0) mode, kept between keys
  // The dialogs' typed-field blocks; handle n is entry n - 1 (null: free).
  // Made by the dialog statement, freed with the field's frame.
  std::vector<std::shared_ptr<TypedFieldBlock>> fields;
};
TypedValueState& typed_value_state();

}  // namespace views
