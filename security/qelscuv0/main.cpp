// QELSCUV0 keeps the view sets: named sets of secured views.
#include "security/categories/categories.h"

int main(int argc, char** argv) {
  using namespace qel::security;
  return run_categories({.profile = {"QELSCUV0", "QELSCV06", "VIEWSET", Asterisks::end},
                         .family = view_family,
                         .name_field = "VIEWIDS",
                         .members_panel = "SECUR006",
                         .pages_panel = "SECURM06",
                         .marks_pending_panel = "VNSCMVW1",
                         .list_box_panel = "QELSCLSV",
                         .tables_unavailable = msg::view_tables_unavailable,
                         .nothing_marked = msg::no_view_marked,
                         .added = msg::added_to_view_set},
                        argc, argv);
}
