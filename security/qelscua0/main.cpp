// QELSCUA0 keeps the access categories: named sets of secured resources.
#include "security/categories/categories.h"

int main(int argc, char** argv) {
  using namespace qel::security;
  return run_categories({.profile = {"QELSCUA0", qel::screen::view::QELSCV04,
                                     qel::screen::QELSCUA0::field::ACCESCAT, Asterisks::end},
                         .family = resource_family,
                         .name_field = qel::screen::QELSCUA0::field::RSRCNAME,
                         .members_panel = qel::screen::panel::SECUR004,
                         .pages_panel = qel::screen::panel::SECURM04,
                         .marks_pending_panel = qel::screen::panel::VNSCMAW1,
                         .list_box_panel = qel::screen::panel::QELSCLSA,
                         .tables_unavailable = msg::resource_tables_unavailable,
                         .nothing_marked = msg::no_resource_marked,
                         .added = msg::added_to_category},
                        argc, argv);
}
