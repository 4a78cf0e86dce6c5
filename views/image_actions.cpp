// views/image_actions.cpp: the handlers of the image action codes under a
// procedure WAIT (views/image_actions.h): the phased moves (field, row, page
// or posting, then the move), insert, delete and undo, the row and column
// scrolls of action events, the window changes, and the editors' key loop.
// Terms (views/image_actions_internal.h): S the WAIT's scope, SL Scroll
// Lock, r the current record of N, c the current column, fc the first shown
// one; "changed" is any unposted change of the current image, "changed*"
// (Right and Down) its own record's.
#include <algorithm>

#include "storage/table_open.h"
#include "storage/table_state.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "system/window_order.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"
#include "views/image_actions_internal.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/views_state.h"

namespace views {

namespace {

// The depart and arrive codes nest, because each later phase pushes its pair on top of what is
// still stacked. A Left from the first field of a record's first page, with every pair wanted and
// a change unposted, is taken as kDF, kDR, kDP, kPost, kCmdLeft, kAP, kAR, kAF. The arrivals
// therefore unwind in the reverse order of the departures.
constexpr int kDF = kTrigDepartField, kAF = kTrigArriveField, kDR = kTrigDepartRow, kAR = kTrigArriveRow;
constexpr int kDP = kTrigDepartPage, kAP = kTrigArrivePage, kPost = kTrigPostRecord;
// The function keys are negative numbers and the others are positive, so a test of k against these
// constants can't confuse the two kinds.
constexpr int kKeyF1 = -59, kKeyF2 = -60, kKeyEnter = 13, kKeyCtrlBackspace = 127;

void alone(int code) { (void)image_push_action(code); }
// The field or row phase: the code alone, or with its trigger pair.
void phase(bool pair, int depart, int code, int arrive) {
  // A phase without triggers still queues its code instead of moving at once, since a later phase
  // of the same key may have a trigger of its own. Code that skips this and calls move_now also
  // skips the remaining phases.
  if (pair) push_pair(depart, code, arrive);
  else alone(code);
}
// The last phase before a move: POSTRECORD first when the record has an unposted change.
void post_then(bool post, int final_code) {
  // With a posting due, the move is only queued behind kPost, so the record is dealt with while it
  // is still the current one. Without a change there is nothing to wait for and the move runs at
  // once.
  if (post) push({kPost, final_code});
  else (void)move_now(final_code);
}

bool at_last_form_field(const ActionTerms& t) { return t.form ? t.fp.last_form_field != 0 : t.c == t.last; }
// While editing, the last record doesn't count as the end. With r = n = 5 this is true outside an
// edit mode and false inside one, so Right or Down from record 5 is then phased like a step to
// another record.
bool last_of_table(const ActionTerms& t) { return t.r == t.n && !t.edit; }

// --- Left and Right ----------------------------------------------------------

bool may_leave_backwards(const ActionTerms& t) {
  // Both the scope of the statement and the scope in S must allow the step. Below 2 neither lets
  // it go; from a field that isn't the form's first, 2 is enough; from the first field, the step
  // goes to the previous record and needs 3 in both, r of at least 2 and the form's own
  // permission.
  const int ws = wait_state().statement_scope;
  if (ws < 2 || t.s < 2) return false;
  if (!t.fp.first_form_field) return true;
  return ws >= 3 && t.s >= 3 && t.r >= 2 && t.fp.leave_back_allowed;
}

void left_final(const ActionTerms& t) {
  // Posting belongs only to a Left that goes on to the previous record, which means from the first
  // field with r at least 2. Any other Left stays in the record, or has no earlier record to
  // reach, and moves without posting.
  const bool not_first = t.form ? !t.fp.first_form_field : t.c != 0;
  if (t.sl || not_first || t.r < 2) (void)move_now(kCmdLeft);
  else post_then(changed(), kCmdLeft);
}

void left_key(const ActionTerms& t) {
  if (t.form) {
    if (t.sl) return (void)move_now(kCmdLeft);
    // The untrapped pair is dropped where the WAIT's scope or the table's start stops the move. On
    // a page's first field that holds for scope 2 on each record, but for scope 3 only on record
    // 1.
    phase(trapped(kDF) || !(t.s < 2 || (t.fp.first_field_of_page && (t.s == 2 || t.r == 1))), kDF, kActLeft, kAF);
    return;
  }
  if (t.sl) {
    // With Scroll Lock the columns shift and the current field changes only if it falls out of
    // sight. Starting the view one column earlier (fc - 1) shows whether column c would still fit;
    // if it does, there is no departure to report.
    if (t.fc == 0 || t.c <= image_last_visible_column(t.image, t.fc - 1)) return (void)move_now(kCmdLeft);
    return push_pair(kDF, kActLeft, kAF);
  }
  // For S = 3 and c = 0, record 2 gets the pair, since Left goes on to record 1, while record 1
  // gets the bare code. For S = 2 and c = 0 the bare code is queued on each record.
  phase(trapped(kDF) || !(t.s < 2 || (t.c == 0 && (t.s == 2 || t.r == 1))), kDF, kActLeft, kAF);
}

void left_row(const ActionTerms& t) {
  if (t.sl) return (void)move_now(kCmdLeft);
  // For the row phase the scope and record test is only half of the condition. The callers below
  // add that the field is the first one, so a Left inside a record queues its next phase without
  // the row triggers even when kDR is trapped.
  const bool cross = trapped(kDR) || (t.s != 2 && t.r != 1);
  if (t.form) return phase(t.fp.first_form_field && may_leave_backwards(t) && cross, kDR, kActLeftRow, kAR);
  phase(t.s > 1 && t.c == 0 && cross, kDR, kActLeftRow, kAR);
}

void left_page(const ActionTerms& t) {
  // The page pair needs more than one page and, outside an edit mode, a page before this one.
  // While editing, page 1 qualifies too. If the test fails, the final step runs directly instead
  // of through kActLeftPage.
  if (t.form && !t.sl && t.fp.first_field_of_page && t.fp.pages > 1 && (t.edit || t.fp.page > 1))
    return push_pair(kDP, kActLeftPage, kAP);
  left_final(t);
}

void right_key(const ActionTerms& t) {
  if (t.form) {
    if (t.sl) return (void)move_now(kCmdRight);
    phase(trapped(kDF) || !(t.s < 2 || (t.fp.last_field_of_page && (t.s == 2 || last_of_table(t)))), kDF, kActRight,
          kAF);
    return;
  }
  if (t.sl) {
    // Scrolling one column to the right hides column fc. A current column to the right of fc stays
    // in sight, and with fc already at the last column there is nothing left to scroll, so in both
    // cases no field is departed.
    if (t.c > t.fc || t.fc == t.last) return (void)move_now(kCmdRight);
    return push_pair(kDF, kActRight, kAF);
  }
  phase(trapped(kDF) || !(t.s < 2 || (t.c == t.last && (t.s == 2 || last_of_table(t)))), kDF, kActRight, kAF);
}

void right_row(const ActionTerms& t) {
  if (t.sl) return (void)move_now(kCmdRight);
  const bool before_last = t.form ? !t.fp.last_form_field : t.c < t.last;
  // The row triggers need the last field as well as a record to go to. With S = 3, c on the last
  // column and r = 3 of n = 5 the pair is queued; with c before the last column it isn't, even if
  // kDR is trapped.
  const bool quiet = t.s < 2 || before_last || (!trapped(kDR) && (t.s == 2 || last_of_table(t)));
  phase(!quiet, kDR, kActRightRow, kAR);
}

void right_final(const ActionTerms& t) {
  // The change tested here is the record's own, unlike the Left side, which asks changed().
  // Posting is queued only from the last field, because from any other field Right stays in the
  // record.
  if (at_last_form_field(t) && changed_own()) return push({kPost, kCmdRight});
  (void)move_now(kCmdRight);
}

void right_page(const ActionTerms& t) {
  if (t.sl) return (void)move_now(kCmdRight);
  // This mirrors left_page: the last page counts as a page change only while editing, where a
  // Right can go on past the last record.
  if (t.form && t.fp.last_field_of_page && t.fp.pages > 1 && (t.edit || t.fp.page < t.fp.pages))
    return push_pair(kDP, kActRightPage, kAP);
  right_final(t);
}

// --- Up and Down -------------------------------------------------------------

// Table view with SL: the current record stays in sight one row up.
bool stays_after_row_up(const ActionTerms& t) { return t.fs == 1 || t.r <= t.fs - 1 + t.rows - 2; }

// This serves both the field phase and the row phase of Up. In a form, a line above means that the
// cursor stays in the record, so the row phase then queues its code without triggers even if the
// depart trigger is trapped, while the field phase still reports the field.
void up_phase(const ActionTerms& t, int depart, int code, int arrive, bool row_phase) {
  if (t.form) {
    if (t.sl) return (void)move_now(kCmdUp);
    bool quiet;
    if (row_phase)
      quiet = t.s < 2 || t.fp.line_above || (!trapped(depart) && (t.s < 3 || (!t.fp.line_above && t.r == 1)));
    else
      quiet = !trapped(depart) && (t.s < 2 || (!t.fp.line_above && (t.s == 2 || t.r == 1)));
    return phase(!quiet, depart, code, arrive);
  }
  // Under Scroll Lock only the loss of the current row from sight counts as a departure. A trap on
  // the depart trigger alone doesn't bring the pair here.
  if (t.sl) return phase(!stays_after_row_up(t), depart, code, arrive);
  phase(trapped(depart) || !(t.s < 3 || t.r == 1), depart, code, arrive);
}

void up_final_table(const ActionTerms& t) {
  if (t.r < 2) return (void)move_now(kCmdUp);
  post_then(changed(), kCmdUp);
}

// The function runs twice for a form: with kActUpRow it decides on the page pair, and with
// kActUpPage it posts and moves. A table view has no pages and goes straight to the final step.
void up_page(const ActionTerms& t, int code) {
  if (t.sl) return (void)move_now(kCmdUp);
  if (!t.form) return up_final_table(t);
  if (code == kActUpRow) {
    if (!t.fp.line_above && t.fp.pages > 1) return push_pair(kDP, kActUpPage, kAP);
    return alone(kActUpPage);
  }
  if (!t.fp.line_above) return up_final_table(t);
  (void)move_now(kCmdUp);
}

void down_phase(const ActionTerms& t, int depart, int code, int arrive, bool row_phase) {
  if (t.form) {
    if (t.sl) return (void)move_now(kCmdDown);
    if (row_phase && (t.s < 2 || t.fp.line_below)) return alone(code);
    // A form's field phase needs a scope of 2, since Down may go to a lower line of the same
    // record. The row phase needs 3, since it leaves the record. With S = 2 and a line below, the
    // field pair is queued and the row phase passes silently.
    const int wide = row_phase ? 3 : 2;
    const bool quiet = !trapped(depart) && (t.s < wide || (!t.fp.line_below && (t.s == 2 || last_of_table(t))));
    return phase(!quiet, depart, code, arrive);
  }
  // Scrolling one row down hides record fs. If r is greater than fs it stays in sight and nothing
  // is departed; if r equals fs the current record has to change.
  if (t.sl) return phase(!(t.fs < t.r), depart, code, arrive);
  phase(trapped(depart) || !(t.s < 3 || last_of_table(t)), depart, code, arrive);
}

void down_page(const ActionTerms& t, int code) {
  if (!t.form) {
    if (t.sl && t.fs < t.r) return (void)move_now(kCmdDown);
    // A table view posts the record's own change before it steps down. The Scroll Lock case above
    // has already returned when the current record stays in sight, because then no record is left.
    return post_then(changed_own(), kCmdDown);
  }
  if (t.sl) return (void)move_now(kCmdDown);
  if (code == kActDownRow) {
    if (!t.fp.line_below && t.fp.pages > 1) return push_pair(kDP, kActDownPage, kAP);
    return alone(kActDownPage);
  }
  post_then(!t.fp.line_below && changed_own(), kCmdDown);
}

// --- Home and End ------------------------------------------------------------

void home_key(const ActionTerms& t) {
  // Without a trap on kDF, Home has nothing to depart when the scope is below 3 or record 1 is
  // already current.
  const bool quiet = !trapped(kDF) && (t.s < 3 || t.r == 1);
  if (t.form) {
    if (t.sl || quiet) return (void)move_now(kCmdHome);
    return push_pair(kDF, kActHome, kAF);
  }
  if (t.sl) return phase(t.c > image_last_visible_column(t.image, 0), kDF, kActHome, kAF);
  phase(!quiet, kDF, kActHome, kAF);
}

void home_row(const ActionTerms& t) {
  if (t.sl) return (void)move_now(kCmdHome);
  const bool quiet = !trapped(kDR) && (t.s < 3 || t.r == 1);
  // A quiet Home in a form finishes here, so home_final is reached in a form only through the row
  // pair. A table view queues the code alone and goes on to home_final.
  if (t.form && quiet) return (void)move_now(kCmdHome);
  phase(!quiet, kDR, kActHomeRow, kAR);
}

void home_final(const ActionTerms& t) {
  if (t.sl || t.r < 2) return (void)move_now(kCmdHome);
  post_then(changed(), kCmdHome);
}

void end_key(const ActionTerms& t) {
  const bool quiet = !trapped(kDF) && (t.s < 3 || t.r == t.n);
  if (t.form) {
    if (t.sl) return (void)move_now(kCmdEnd);
    return phase(!quiet, kDF, kActEnd, kAF);
  }
  if (t.sl) {
    if (t.c == t.last) return (void)move_now(kCmdEnd);
    // The final command itself stands between the field triggers, so a Scroll Lock End in a table
    // view has no row phase and no posting: it changes the column and not the record.
    return push_pair(kDF, kCmdEnd, kAF);
  }
  phase(!quiet, kDF, kActEnd, kAF);
}

void end_row(const ActionTerms& t) {
  if (t.sl) return (void)move_now(kCmdEnd);
  phase(trapped(kDR) || (t.s > 2 && t.r != t.n), kDR, kActEndRow, kAR);
}

void end_final(const ActionTerms& t) {
  if (t.sl) return (void)move_now(kCmdEnd);
  // On the last record End leaves nothing behind, so a change is left unposted there; with r below
  // n it is posted first.
  post_then(t.r < t.n && changed(), kCmdEnd);
}

// --- PgUp and PgDn -----------------------------------------------------------

void pgup_phase(const ActionTerms& t, int depart, int code, int arrive) {
  const bool key = code == kActPgUp;
  if (t.form) {
    if (t.sl) return (void)move_now(kCmdPgUp);
    // The first phase is quiet on page 1 when the scope or record 1 stops the move. The row phase
    // is quiet on any later page, since PgUp then only turns a page of the same record. On page 3
    // with S = 3 and r = 4 the field pair is queued but the row pair isn't.
    const bool quiet = key ? !trapped(depart) && (t.s < 2 || (t.fp.page == 1 && (t.s == 2 || t.r == 1)))
                           : t.fp.page > 1 || (!trapped(depart) && t.s < 3);
    return phase(!quiet, depart, code, arrive);
  }
  if (t.sl) {
    if (t.r >= last_visible_record(t)) return (void)move_now(kCmdPgUp);
    return push_pair(depart, code, arrive);
  }
  phase(trapped(depart) || !(t.s < 3 || t.fs == 1), depart, code, arrive);
}

bool pgup_table_moves_now(const ActionTerms& t) { return t.sl ? t.r >= last_visible_record(t) : t.fs < 2; }

void pgup_page(const ActionTerms& t, int code) {
  if (!t.form) {
    if (pgup_table_moves_now(t)) return (void)move_now(kCmdPgUp);
    return post_then(changed(), kCmdPgUp);
  }
  if (t.sl) return (void)move_now(kCmdPgUp);
  // In a form the row phase leads to the page phase, with the page triggers if there are several
  // pages. The posting waits for the next call with kActPgUpPage, which posts only on page 1,
  // where PgUp leaves the record.
  if (code == kActPgUpRow) return phase(t.fp.pages > 1, kDP, kActPgUpPage, kAP);
  if (t.fp.page > 1) return (void)move_now(kCmdPgUp);
  post_then(changed(), kCmdPgUp);
}

// Without SL a table view's PgDn stays on its page when every record is in sight or r is on the last row.
bool pgdn_stays(const ActionTerms& t) {
  // The last record in sight is fs + rows - 2. With fs = 1 and rows = 12 that is record 11, so for
  // n = 30 a PgDn from r = 5 changes the record and one from r = 11 stays, as this function has
  // it.
  const int32_t bottom = t.fs + t.rows - 2;
  return t.n < bottom || t.r >= bottom;
}

void pgdn_phase(const ActionTerms& t, int depart, int code, int arrive) {
  const bool key = code == kActPgDn;
  if (t.form) {
    if (t.sl) return (void)move_now(kCmdPgDn);
    const bool last_page_quiet =
        !trapped(depart) && (t.s < 2 || (t.fp.page == t.fp.pages && (t.s == 2 || last_of_table(t))));
    // On a page before the last, PgDn turns the page within the record, so the row phase passes
    // without triggers even if they are trapped. On the last page both phases use the same test.
    const bool quiet = key ? last_page_quiet : t.fp.page < t.fp.pages || last_page_quiet;
    return phase(!quiet, depart, code, arrive);
  }
  if (t.sl) {
    if (t.r >= last_visible_record(t)) return (void)move_now(kCmdPgDn);
    return push_pair(depart, code, arrive);
  }
  const bool quiet = !trapped(depart) && (t.s < 3 || pgdn_stays(t));
  if (key) return phase(!quiet, depart, code, arrive);
  // In the row phase of a table view a quiet PgDn moves at once and skips pgdn_page, and with it
  // the posting. The field phase returned earlier, so it still queues its code.
  if (quiet) return (void)move_now(kCmdPgDn);
  push_pair(depart, code, arrive);
}

void pgdn_page(const ActionTerms& t, int code) {
  if (!t.form) {
    const int32_t bottom = t.fs + t.rows - 2;
    // Posting goes only with a PgDn that changes the record. Without Scroll Lock, fs = 1 and rows
    // = 12 give a bottom of 11: a changed record 5 of 30 is posted first, while the same record of
    // a table with 8 is not.
    const bool post = t.sl ? t.r < last_visible_record(t) && changed()
                           : changed() && bottom <= t.n && t.r < bottom;
    if (post) return push({kPost, kCmdPgDn});
    return (void)move_now(kCmdPgDn);
  }
  if (t.sl) return (void)move_now(kCmdPgDn);
  if (code == kActPgDnRow) return phase(t.fp.pages > 1, kDP, kActPgDnPage, kAP);
  if (t.fp.page == t.fp.pages) {
    if (changed()) return push({kPost, kCmdPgDn});
    return alone(kCmdPgDn);
  }
  (void)move_now(kCmdPgDn);
}

// --- Ctrl-Home, Ctrl-End, Ctrl-Left, Ctrl-Right --------------------------------

void ctrl_home(const ActionTerms& t, int code) {
  // The key's own phase comes in with kActCtrlHome, the later one with code 0 from
  // image_action_handler. The later phase puts the final command itself between the page triggers,
  // so no further phase follows. Ctrl-Home stays in the record, and nothing is posted.
  if (code == kActCtrlHome) {
    if (t.form) {
      if (t.sl) return (void)move_now(kCmdCtrlHome);
      return phase(trapped(kDF) || !(t.s < 2 || t.fp.first_form_field), kDF, kActCtrlHome, kAF);
    }
    if (t.sl) return;
    if (!trapped(kDF) && (t.s < 2 || t.c == 0)) return (void)move_now(kCmdCtrlHome);
    return push_pair(kDF, kActCtrlHome, kAF);
  }
  if (t.form && !t.sl) return phase(t.fp.pages > 1 && t.fp.page > 1, kDP, kCmdCtrlHome, kAP);
  if (!t.form && t.sl) return;
  (void)move_now(kCmdCtrlHome);
}

void ctrl_end(const ActionTerms& t, int code) {
  if (code == kActCtrlEnd) {
    if (t.sl) return;
    // The last field is tested through at_last_form_field, which covers both views: the form's
    // last field or the table's last column.
    const bool quiet = !trapped(kDF) && (t.s < 2 || at_last_form_field(t));
    if (t.form) return phase(!quiet, kDF, kActCtrlEnd, kAF);
    if (quiet) return (void)move_now(kCmdCtrlEnd);
    return push_pair(kDF, kActCtrlEnd, kAF);
  }
  if (!t.form || t.sl) return (void)move_now(kCmdCtrlEnd);
  phase(t.fp.pages > 1 && t.fp.page < t.fp.pages, kDP, kCmdCtrlEnd, kAP);
}

// The code passed in is already the final command, so this is the key's only phase. When the
// handler later takes that code from the stack it moves directly and doesn't come back here.
void ctrl_left_right(const ActionTerms& t, int code) {
  if (t.form) return (void)move_now(code);
  const bool left = code == kCmdCtrlLeft;
  bool pair;
  if (!t.sl) {
    const bool can_move = left ? t.fc > 0 : image_last_visible_column(t.image, t.fc) < t.last;
    pair = trapped(kDF) || (t.s > 1 && can_move);
  } else if (left) {
    // Scrolling back one column makes fc - 1 the first one shown. The field is departed only if
    // the current column then lies to the right of the last one that fits.
    pair = t.fc > 0 && t.c > image_last_visible_column(t.image, t.fc - 1);
  } else {
    pair = t.fc > 0 && t.c >= image_last_visible_column(t.image, t.fc);
  }
  if (pair) return push_pair(kDF, code, kAF);
  (void)move_now(code);
}

// --- Ctrl-PgUp and Ctrl-PgDn -------------------------------------------------

bool stays_at_top(const ActionTerms& t) { return t.r <= 1 + t.rows - 2; }

// Three calls make up the key: kActCtrlPgUp for the field, code 0 for the row and kActCtrlPgUpRow
// for posting and moving. A table view takes the key only under Scroll Lock and beeps otherwise.
void ctrl_pgup(const ActionTerms& t, int code) {
  if (!t.form) {
    if (!t.sl) return action_beep();
    // Record r is still in sight with record 1 on top, so the current record doesn't change and
    // the triggers and the posting are skipped. With 12 rows this holds up to record 11.
    if (stays_at_top(t)) return (void)move_now(kCmdCtrlPgUp);
    if (code == kActCtrlPgUp) return push_pair(kDF, kActCtrlPgUp, kAF);
    if (code == kActCtrlPgUpRow) return post_then(changed(), kCmdCtrlPgUp);
    return push_pair(kDR, kActCtrlPgUpRow, kAR);
  }
  if (code == kActCtrlPgUp) {
    if (t.sl) return (void)move_now(kCmdCtrlPgUp);
    return phase(trapped(kDF) || !(t.s < 3 || t.r == 1), kDF, kActCtrlPgUp, kAF);
  }
  if (code == kActCtrlPgUpRow) {
    if (t.sl || t.r < 2) return (void)move_now(kCmdCtrlPgUp);
    return post_then(changed(), kCmdCtrlPgUp);
  }
  if (t.sl || (!trapped(kDR) && (t.s < 3 || t.r == 1))) return (void)move_now(kCmdCtrlPgUp);
  push_pair(kDR, kActCtrlPgUpRow, kAR);
}

// The phases follow ctrl_pgup, with code 0 again meaning the row phase. Being on the last record
// takes the place of the test for staying in sight at the top.
void ctrl_pgdn(const ActionTerms& t, int code) {
  if (!t.form) {
    if (!t.sl) return action_beep();
    if (code == kActCtrlPgDn) return phase(t.r < t.n, kDF, kActCtrlPgDn, kAF);
    if (code == kActCtrlPgDnRow) return post_then(changed() && t.r < t.n, kCmdCtrlPgDn);
    if (t.r >= t.n) return (void)move_now(kCmdCtrlPgDn);
    return push_pair(kDR, kActCtrlPgDnRow, kAR);
  }
  if (code == kActCtrlPgDn) {
    if (t.sl) return (void)move_now(kCmdCtrlPgDn);
    return phase(trapped(kDF) || !(t.s < 3 || t.r == t.n), kDF, kActCtrlPgDn, kAF);
  }
  if (code == kActCtrlPgDnRow) {
    if (t.sl) return (void)move_now(kCmdCtrlPgDn);
    return post_then(changed() && t.r < t.n, kCmdCtrlPgDn);
  }
  if (t.sl || (!trapped(kDR) && (t.s < 3 || last_of_table(t)))) return (void)move_now(kCmdCtrlPgDn);
  push_pair(kDR, kActCtrlPgDnRow, kAR);
}

// --- F3 and F4 -----------------------------------------------------------------

void image_step(const ActionTerms& t, int code) {
  // A step between images passes through three codes: the first wraps the row triggers around the
  // second, the second wraps the table triggers around the third, and the third runs the command.
  // The first two tests are made anew each time from the current image index.
  const bool prev = code == kActPrevImage || code == kActPrevImageTable || code == kActPrevImageWindow;
  const ViewsState& v = views_state();
  const bool other = prev ? v.current_image_index > 0 : v.current_image_index + 1 < v.image_count;
  // The triggers go untrapped only with a WAIT of workspace scope and somewhere to go: another
  // image in that direction, or a detail form of the current form.
  const bool crossing = t.s == kScopeWorkspace && (other || (t.form && t.fp.has_details));
  const int final_code = prev ? kCmdPrevImage : kCmdNextImage;
  if (code == kActPrevImage || code == kActNextImage)
    return phase(trapped(kDR) || crossing, kDR, prev ? kActPrevImageTable : kActNextImageTable, kAR);
  if (code == kActPrevImageTable || code == kActNextImageTable)
    return phase(trapped(kTrigDepartTable) || crossing, kTrigDepartTable,
                 prev ? kActPrevImageWindow : kActNextImageWindow, kTrigArriveTable);
  // ARRIVEWINDOW comes directly after the command, and so before the table and row arrivals that
  // are still stacked below it.
  if (!t.form && other) return push({final_code, kTrigArriveWindow});
  if (t.form && changed() && t.fp.multi_record_or_linked) return push({kPost, final_code});
  alone(final_code);
}

// --- Insert, delete, undo ----------------------------------------------------

bool may_change_records(const ActionTerms& t, int kind) {
  // The edit state matters only in a table view, where it must be below 2. A form passes with any
  // state, because the two halves of the test together cover them all.
  return check_image_change(-1, kind + kChangeQuiet) == 0 &&
         (t.im->edit_state < 2 || (t.form && t.im->edit_state != 1));
}

void insert_phase(const ActionTerms& t, int code) {
  if (code == kActInsertRow) return push({kTrigInsRecord, kActModeIns});
  if (!t.im || !t.edit || t.query) return action_beep();
  if (!may_change_records(t, kChangeInsert)) return alone(kActModeIns);
  // Posting stands between the row departure and the insertion, so the old record is finished
  // before the new one is made. kActInsertRow then puts INSERT's trigger and the mode command on
  // top, and kAR is still taken last.
  if (changed()) return push({kDR, kPost, kActInsertRow, kAR});
  push({kDR, kActInsertRow, kAR});
}

void delete_phase(const ActionTerms& t, int code) {
  if (code == kActDeleteNow) {
    // The change is tested only at this last moment, since the triggers taken before it can run
    // procedures. A changed record goes through the mode command and an unchanged one to the
    // deletion hook.
    if (changed()) return alone(kActModeDel);
    WaitHooks& h = wait_state().hooks;
    if (h.delete_record_now) h.delete_record_now();
    else (void)sys::hook_unfilled("wait.delete_record_now");
    return;
  }
  if (!t.im || !t.edit) return action_beep();
  if (!may_change_records(t, kChangeDelete)) return alone(kActModeDel);
  // The field pair comes first, and kActDeleteRow then returns to this function for the row pair,
  // after all the tests above have been made again.
  if (code == kActDelete) return push_pair(kDF, kActDeleteRow, kAF);
  push({kDR, kTrigDelRecord, kActDeleteNow, kAR});
}

void undo_now() {
  WaitHooks& h = wait_state().hooks;
  if (h.undo_now) h.undo_now();
  else (void)sys::hook_unfilled("wait.undo_now");
}

void undo_phase(int code) {
  // Only the co-edit mode has undo triggers. In other modes, and when the code taken is already
  // kActUndoNow, the undo runs directly, which also keeps the queued code from starting the phases
  // over.
  if (code == kActUndoNow || sys::system_state().startup.interface_mode != kCoEditModeNumber) return undo_now();
  WaitHooks& h = wait_state().hooks;
  const int u = h.record_undo_trigger ? h.record_undo_trigger()
                : (sys::hook_unfilled("wait.record_undo_trigger"), kTrigUndoChange);
  // For kTrigUndoUnpost only the row pair surrounds the undo. Any other answer of the hook is
  // itself queued as a trigger between the row departure and the undo.
  if (u == kTrigUndoUnpost) return push({kDR, kActUndoNow, kAR});
  push({kDR, u, kActUndoNow, kAR});
}

// --- Scrolls from action events ----------------------------------------------

bool record_leaves_view(const ImageRecord& im, int32_t first) {
  // The rows in sight run from first to first + rows_shown - 2. With first = 5 and rows_shown =
  // 12, records 5 to 15 stay in view and records 4 and 16 leave it.
  return im.current_record < first || im.current_record > first + im.rows_shown - 2;
}

void scroll_rows_phase(int code) {
  // The data must be popped in this order, the window and then the long position, and before any
  // return, or the words would later be taken for action codes.
  const int window = image_pop_action();
  const int32_t position = pop_action_long();
  const int i = image_of_window(window);
  const ViewsState& v = views_state();
  if (i < 0 || size_t(i) >= v.images.size()) return push_with_data(kActScrollRows, window, position);
  const ImageRecord& im = v.images[size_t(i)];
  const bool table_view = window == im.window;
  // The position counts from 0 and records from 1, so position 0 puts record 1 on top. The test is
  // repeated in each phase because a trigger procedure may have changed the current record in
  // between.
  const bool leaves = record_leaves_view(im, position + 1);
  if (code == kActScrollRowsFieldPhase) {
    if (table_view && im.first_shown != position + 1 && leaves) {
      (void)image_push_action(kAR);
      // The pushes run from last to first: kAR is at the bottom, then the row phase with its data,
      // then kDR on top. The row is thus departed before the scroll and reported as arrived after
      // it.
      push_with_data(kActScrollRowsRowPhase, window, position);
      return alone(kDR);
    }
    return push_with_data(kActScrollRows, window, position);
  }
  push_with_data(kActScrollRows, window, position);
  // kPost is pushed after the scroll and so is taken before it, which posts the change while its
  // record is still current.
  if (leaves && changed()) alone(kPost);
}

}  // namespace

// Returns the last column that fits completely when the view starts at first_column, or
// first_column itself if even that one is too wide. An unknown image or one without columns gives
// 0; the check for no columns must precede the clamp, whose upper bound would otherwise be -1.
int image_last_visible_column(int image, int first_column) {
  const ViewsState& v = views_state();
  if (image < 0 || size_t(image) >= v.images.size()) return 0;
  const ImageRecord& im = v.images[size_t(image)];
  if (im.columns.empty()) return 0;
  first_column = std::clamp(first_column, 0, int(im.columns.size()) - 1);
  // The shift turns stored positions into positions in the scrolled view, where any first column
  // but 0 starts at 3. With columns at 0-9, 11-20 and 22-31 and a width of 25, starting at 0 shows
  // up to column 1 (31 is too far), and starting at 1 gives a shift of 8 and shows column 2 as
  // well (31 - 8 = 23).
  const int shift = im.columns[size_t(first_column)].first - (first_column != 0 ? 3 : 0);
  int last = first_column;
  for (int c = first_column; c < int(im.columns.size()); ++c) {
    if (im.columns[size_t(c)].last - shift >= im.width) break;
    last = c;
  }
  return last;
}

// Runs the first phase of a movement key. What it queues is taken later by image_action_handler,
// which runs the following phases. Without a current image, or for a code without a case, nothing
// is queued.
void movement_key_phase(int code) {
  const ActionTerms t = action_terms();
  if (!t.im) return;
  switch (code) {
    case kActLeft: return left_key(t);
    case kActRight: return right_key(t);
    case kActUp: return up_phase(t, kDF, kActUp, kAF, false);
    case kActDown: return down_phase(t, kDF, kActDown, kAF, false);
    case kActHome: return home_key(t);
    case kActEnd: return end_key(t);
    case kActPgUp: return pgup_phase(t, kDF, kActPgUp, kAF);
    case kActPgDn: return pgdn_phase(t, kDF, kActPgDn, kAF);
    case kActCtrlHome: return ctrl_home(t, code);
    case kActCtrlEnd: return ctrl_end(t, code);
    case kCmdCtrlLeft:
    case kCmdCtrlRight: return ctrl_left_right(t, code);
    case kActCtrlPgUp: return ctrl_pgup(t, code);
    case kActCtrlPgDn: return ctrl_pgdn(t, code);
    default: return;
  }
}

int image_action_handler(int code) {
  // The terms are read again for each code, since a trigger procedure or a posting between two
  // phases can change the record, the field or the image. Keeping them from one phase to the next
  // would decide on an old position.
  const ActionTerms t = action_terms();
  switch (code) {
    case kCmdLeft: case kCmdRight: case kCmdUp: case kCmdDown: case kCmdPgUp: case kCmdPgDn: case kCmdHome:
    case kCmdEnd: case kCmdCtrlLeft: case kCmdCtrlRight: case kCmdPrevImage: case kCmdNextImage:
    case kCmdCtrlHome: case kCmdCtrlEnd: case kCmdCtrlPgUp: case kCmdCtrlPgDn:
      (void)move_now(code);
      return 1;
    case kActBeep: action_beep(); return 1;
    case kActPostIfChanged:
      if (changed()) alone(kPost);
      return 1;
    case kActInsert: case kActInsertRow: insert_phase(t, code); return 1;
    case kActDelete: case kActDeleteRow: case kActDeleteNow: delete_phase(t, code); return 1;
    case kActUndo: case kActUndoNow: undo_phase(code); return 1;
    case kActScrollRowsFieldPhase: case kActScrollRowsRowPhase: scroll_rows_phase(code); return 1;
    default: break;
  }
  // The codes above work without a current image or check for it themselves; those below use the
  // image's terms. A result of 0 tells the caller that the code was not handled.
  if (!t.im) return 0;
  switch (code) {
    case kActPrevImage: case kActNextImage: case kActPrevImageTable: case kActNextImageTable:
    case kActPrevImageWindow: case kActNextImageWindow: image_step(t, code); return 1;
    case kActLeft: left_row(t); return 1;
    case kActLeftRow: left_page(t); return 1;
    case kActLeftPage: left_final(t); return 1;
    case kActRight: right_row(t); return 1;
    case kActRightRow: right_page(t); return 1;
    case kActRightPage: if (!at_last_form_field(t)) (void)move_now(kCmdRight); else right_final(t); return 1;
    case kActUp: up_phase(t, kDR, kActUpRow, kAR, true); return 1;
    case kActUpRow: case kActUpPage: up_page(t, code); return 1;
    case kActDown: down_phase(t, kDR, kActDownRow, kAR, true); return 1;
    case kActDownRow: case kActDownPage: down_page(t, code); return 1;
    case kActHome: home_row(t); return 1;
    case kActHomeRow: home_final(t); return 1;
    case kActEnd: end_row(t); return 1;
    case kActEndRow: end_final(t); return 1;
    case kActPgUp: pgup_phase(t, kDR, kActPgUpRow, kAR); return 1;
    case kActPgUpRow: case kActPgUpPage: pgup_page(t, code); return 1;
    case kActPgDn: pgdn_phase(t, kDR, kActPgDnRow, kAR); return 1;
    case kActPgDnRow: case kActPgDnPage: pgdn_page(t, code); return 1;
    // Code 0 selects the phase after the field triggers. Passing the code itself would run the
    // first phase again and queue the same pair once more.
    case kActCtrlHome: ctrl_home(t, 0); return 1;
    case kActCtrlEnd: ctrl_end(t, 0); return 1;
    case kActCtrlPgUp: ctrl_pgup(t, 0); return 1;
    case kActCtrlPgUpRow: ctrl_pgup(t, kActCtrlPgUpRow); return 1;
    case kActCtrlPgDn: ctrl_pgdn(t, 0); return 1;
    case kActCtrlPgDnRow: ctrl_pgdn(t, kActCtrlPgDnRow); return 1;
    default: return 0;
  }
}

void scroll_rows_actions(int window, int32_t position) {
  const int i = image_of_window(window);
  const ViewsState& v = views_state();
  if (i < 0 || size_t(i) >= v.images.size()) return;
  const ImageRecord& im = v.images[size_t(i)];
  // A scroll of some other window of the image, or one to the place already shown, has no phases
  // and is queued as the plain scroll.
  if (window != im.window || im.first_shown == position + 1) return push_with_data(kActScrollRows, window, position);
  if (record_leaves_view(im, position + 1)) {
    (void)image_push_action(kAF);
    push_with_data(kActScrollRowsFieldPhase, window, position);
    return alone(kDF);
  }
  // With the current record still in view the field triggers are left out, but the scroll goes
  // through the field phase code all the same, which tests the view again when it is taken.
  push_with_data(kActScrollRowsFieldPhase, window, position);
}

void scroll_columns_actions(int window, int32_t position) {
  const int i = image_of_window(window);
  const ViewsState& v = views_state();
  if (i < 0 || size_t(i) >= v.images.size()) return;
  const ImageRecord& im = v.images[size_t(i)];
  const int first = int(position) + 1;
  // Only the image's own window can push the current column out of view, and only if the first
  // column really changes. The field pair is then placed around the scroll by pushing kAF before
  // it and kDF after it.
  const bool leaves = window == im.window && first != im.first_column &&
                      (im.current_column < first || im.current_column > image_last_visible_column(i, first));
  if (leaves) (void)image_push_action(kAF);
  push_with_data(kActScrollColumns, window, position);
  if (leaves) alone(kDF);
}

namespace {

// The negative case is excluded so that having no current image window can't match. A target of 0
// means that the window is not a memo window, as the next function shows.
bool is_memo_window_of(int window, int image_window) {
  return image_window >= 0 && sys::memo_window_target(window) == image_window;
}
bool is_memo_window(int window) { return sys::memo_window_target(window) != 0; }

}  // namespace

namespace {
// A window change in taken order: the departures, the code with its data
// words, ARRIVEWINDOW, the arrivals.
void push_window_change(std::initializer_list<int> code_and_data, bool depart, bool arrive) {
  // The groups are pushed in the reverse of the order in which they are taken. With both flags set
  // that order is kDF, kDR, DEPARTTABLE, the code with its data, ARRIVEWINDOW, ARRIVETABLE, kAR,
  // kAF. ARRIVEWINDOW is queued even when both flags are off.
  if (arrive) push({kTrigArriveTable, kAR, kAF});
  (void)image_push_action(kTrigArriveWindow);
  push(code_and_data);
  if (depart) push({kDF, kDR, kTrigDepartTable});
}
}  // namespace

// The triggers depend on whether the click changes the image. Going between the current image and
// its own memo window queues neither side, another image's memo window queues both, and a window
// that belongs to no image queues none. From a window that is neither an image nor a memo there is
// no departure, but arriving at an image is reported. The result is 0 without an active WAIT.
int window_click_actions(int from, int to, int column, int row) {
  if (wait_state().level_scope == kScopeNone) return 0;
  const int w = current_image_window();
  const std::initializer_list<int> cell = {kActSelectWindowCell, column, row};
  if (is_memo_window_of(to, w)) push_window_change(cell, false, false);
  else if (is_memo_window(to) && image_of_window(sys::memo_window_target(to)) >= 0)
    push_window_change(cell, true, true);
  else if (image_of_window(to) >= 0)
    push_window_change(cell, !(to == w || (!is_memo_window(from) && image_of_window(from) < 0)),
                       !(is_memo_window(from) && to == w));
  else push_window_change(cell, false, false);
  return 1;
}

int window_key_actions(int to) {
  if (wait_state().level_scope == kScopeNone) return 0;
  const int w = current_image_window();
  const std::initializer_list<int> key = {kActWindowKey, to};
  // Unlike a click, a key has no source window to look at, so choosing the current image's own
  // window still queues the arrivals and leaves out only the departures.
  if (is_memo_window_of(to, w)) push_window_change(key, false, false);
  else if (is_memo_window(to) || image_of_window(to) >= 0) push_window_change(key, to != w, true);
  else push_window_change(key, false, false);
  return 1;
}

void select_window_at_cell() {
  // The column comes off the stack before the row, matching the order in the list that
  // window_click_actions pushes. Both are popped before the window is looked up, so a miss leaves
  // no data behind.
  const int column = image_pop_action();
  const int row = image_pop_action();
  const int w = sys::window_at_cell(column, row);
  if (w < 0) {
    (void)view_text(kTextNotAValidWindow);
    return;
  }
  ui::ui_state().window_to_select = int16_t(w);
  (void)ui::push_ui_level(ui::kLevelSelectWindow, "");
}

void select_window_by_key() {
  ui::ui_state().window_to_select = int16_t(image_pop_action());
  (void)ui::push_ui_level(ui::kLevelPickWindowAlt, "");
}

// Reads events until one puts an action on the stack, then takes exactly one action. A result of 0
// hands key to the caller, with -1 for a mouse event; a result of 1 means that the event was dealt
// with here and key was not set. Further actions stay stacked for later calls.
int image_wait_loop(int* key) {
  bool first = true;
  // Events that add no action are read over, up to 10000 in a row; after that the loop gives up
  // and returns -1 as the key.
  for (int guard = 0; guard < 10000; ++guard) {
    WaitLevel* l = current_wait_level();
    const int k = ui::next_ui_event();
    if (!l || wait_state().level_scope == kScopeNone) {
      *key = k;
      return 0;
    }
    // The mark must be set before the event is translated, because the comparison with it further
    // down is what tells an event with actions from one to skip.
    mark_action_stack();
    const bool memo_on_top = is_memo_window(sys::top_window());
    if (k == -1) {
      const sys::EventRecord& e = sys::keyboard_state().current;
      if (memo_on_top || e.kind != sys::kEventMouse) {
        *key = k;
        return 0;
      }
      // Other mouse events add no action, so the loop goes on to the next event without returning.
      if (e.word[0] == 0) {
        WaitHooks& h = wait_state().hooks;
        if (h.mouse_actions) h.mouse_actions();
        else (void)sys::hook_unfilled("wait.mouse_actions");
      }
    } else {
      WaitHooks& h = wait_state().hooks;
      const int typing = h.is_typing_key ? h.is_typing_key(k) : (sys::hook_unfilled("wait.is_typing_key"), 0);
      // A typing key is swallowed when the image can't be modified: nothing is pushed, so neither
      // a trigger nor the key itself comes through later.
      if (typing && check_image_change(-1, kChangeModify) != 0) return 1;
      if (k == kKeyF1) {
        push({kTrigLookup, kActLookupHelp});
        return 1;
      }
      // The action code carries no data, so the key waits in the level until kActDeliverKey is
      // taken. It is pushed first and therefore taken after the triggers pushed below.
      l->pending_key = int16_t(k);
      (void)image_push_action(kActDeliverKey);
      if (first && typing && memo_on_top) {
        const int m = sys::system_state().startup.interface_mode;
        const ActionTerms t = action_terms();
        // In the edit mode each such key queues TOUCHRECORD; in the co-edit mode only one that
        // finds the record unchanged does, so a record already touched is not reported again.
        if (m == kEditModeNumber || (m == kCoEditModeNumber && !(t.im && t.im->record_changed)))
          (void)image_push_action(kTrigTouchRecord);
      }
      // Leaving the field view is offered to the WAIT before the key.
      const bool leaves_field_view = memo_on_top ? k == kKeyF2 : k == kKeyEnter || k == kKeyF2 || k == kKeyCtrlBackspace;
      if (first && views_state().editor.field_view && leaves_field_view) (void)image_push_action(kTrigEndFieldView);
      save_wait_event();
    }
    first = false;
    if (!actions_added_since_mark()) continue;
    const int code = image_pop_action();
    if (action_in_trap_set(code)) {
      // A trapped code goes to the WAIT procedure, and the rest of the sequence stays on the
      // stack. With TOUCHRECORD above kActDeliverKey, for example, the key is delivered only by a
      // later call.
      WaitHooks& h = wait_state().hooks;
      if (h.call_wait_procedure) h.call_wait_procedure(code);
      return 1;
    }
    switch (code) {
      case kActDeliverKey: *key = l->pending_key; return 0;
      // The click word of the stored event is changed before the case falls through, so that a
      // caller who gets -1 and reads the event finds a double click.
      case kActDoubleClick: sys::keyboard_state().current.word[kMouseClickWord] = kMouseDoubleClick; [[fallthrough]];
      case kActMouse: *key = -1; return 0;
      case 394: *key = -20000; return 0;
      case kActMsgRequired: (void)view_text("A value must be provided in this field; press F1 for help"); return 1;
      case kActSelectWindowCell: select_window_at_cell(); return 1;
      case kActWindowKey: select_window_by_key(); return 1;
      case kActLookupHelp: {
        WaitHooks& h = wait_state().hooks;
        if (h.lookup_help_command) h.lookup_help_command();
        else (void)sys::hook_unfilled("wait.lookup_help_command");
        return 1;
      }
      case kActEndWait: (void)end_wait(2); return 1;
      case kActPostIfChanged: if (changed()) alone(kPost); return 1;
      default: return 1;
    }
  }
  *key = -1;
  return 0;
}

int wait_field_view_start(int key) {
  const WaitLevel* l = current_wait_level();
  // Only a stack whose top is the key marker is accepted, and an empty stack has a top below 0. In
  // any other state nothing is changed and 0 is returned.
  if (!l || l->action_top < 0 || l->actions[l->action_top] != kActKeyMarker) return 0;
  (void)image_pop_action();
  // The key is stored because the marker that stood for it has just been removed. FIELDVIEW is
  // taken first, then kActDeliverKey hands the stored key back, and kActFieldViewKey remains for
  // after that.
  if (WaitLevel* w = current_wait_level()) w->pending_key = int16_t(key);
  push({kTrigFieldView, kActDeliverKey, kActFieldViewKey});
  return 1;
}

}  // namespace views
