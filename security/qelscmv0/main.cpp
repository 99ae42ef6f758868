// QELSCMV0 keeps the list of secured views.
#include "security/secured_names/secured_names.h"
#include "security/table_copy/table_files.h"

int main(int argc, char** argv) {
  using namespace qel::security;
  // Two checks are joined for a view's name: it must not be blank and must not have a blank within
  // it, so "DAY LOG" is refused. The rest of the profile ties the shared list to the view family.
  return run_secured_names({.profile = {view_list_utility, qel::screen::view::QELSCVMV,
                                        qel::screen::QELSCMV0::field::VIEWID, Asterisks::refused},
                            .family = view_family,
                            .marks_pending_panel = qel::screen::panel::VNSCMIW1,
                            .name_checks = qel::check::not_blank | qel::check::no_embedded_blank,
                            .tables_unavailable = msg::view_tables_unavailable,
                            .nothing_marked = msg::no_view_marked},
                           argc, argv);
}
