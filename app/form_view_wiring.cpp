// app/form_view_wiring.cpp: the form view's hooks (app/form_view_wiring.h).
#include "app/form_view_wiring.h"

#include <string>
#include <string_view>

#include "views/form_view.h"

namespace app {

const char* const kFormViewSeams[] = {
    "eval_calc_field",          // the built-ins' expression evaluator: calculated fields show blank
};
const int kFormViewSeamCount = int(sizeof kFormViewSeams / sizeof kFormViewSeams[0]);

namespace {

int blank_calculated_field(std::string_view, int, std::string* out) {
  out->clear();
  return 0;
}

}  // namespace

void wire_form_view() {
  views::FormViewHooks& h = views::form_view_hooks();
  h.eval_calc_field = blank_calculated_field;
}

}  // namespace app
