// QELSCMR0 keeps the list of secured resources.
#include "security/secured_names/secured_names.h"
#include "security/table_copy/table_files.h"

int main(int argc, char** argv) {
  using namespace qel::security;
  // What sets this list apart from the list of views is handed over as data. A name only has to
  // pass not_blank here, so one with a blank in its middle is not turned away by these checks.
  return run_secured_names({.profile = {resource_list_utility, qel::screen::view::QELSCVMR,
                                        qel::screen::QELSCMR0::field::RSRCNAME, Asterisks::refused},
                            .family = resource_family,
                            .marks_pending_panel = qel::screen::panel::VNSCMRW1,
                            .name_checks = qel::check::not_blank,
                            .tables_unavailable = msg::resource_tables_unavailable,
                            .nothing_marked = msg::no_resource_marked},
                           argc, argv);
}
