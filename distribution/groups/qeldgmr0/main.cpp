/*
 * Runs one group maintenance resource; its result becomes the exit status.
 */
#include "distribution/groups/qeldgmr0/maintenance.h"

int main(int argc, char** argv) { return qel::groups::MaintenanceResource().run(argc, argv); }
