// QELSCUV0 keeps the view sets: named sets of secured views.
#include "security/categories/categories.h"

int main(int argc, char** argv) {
  using namespace qel::security;
  // Nothing about view sets is coded here: run_categories gets the family, panels, fields and
  // messages in this one argument, and its return value becomes the exit code. The initializers
  // are designated, so they must stay in the order in which the struct declares its members.
  return run_categories({.profile = {"QELSCUV0", qel::screen::view::QELSCV06,
                                     qel::screen::QELSCUV0::field::VIEWSET, Asterisks::end},
                         .family = view_family,
                         .name_field = qel::screen::QELSCUV0::field::VIEWIDS,
                         .members_panel = qel::screen::panel::SECUR006,
                         .pages_panel = qel::screen::panel::SECURM06,
                         .marks_pending_panel = qel::screen::panel::VNSCMVW1,
                         .list_box_panel = qel::screen::panel::QELSCLSV,
                         .tables_unavailable = msg::view_tables_unavailable,
                         .nothing_marked = msg::no_view_marked,
                         .added = msg::added_to_view_set},
                        argc, argv);
}
