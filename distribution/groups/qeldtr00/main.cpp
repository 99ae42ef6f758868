/*
 * Runs the group resource and returns its result as exit code.
 */
#include "distribution/groups/qeldtr00/group_resource.h"

int main(int argc, char** argv) { return qel::groups::GroupResource().run(argc, argv); }
