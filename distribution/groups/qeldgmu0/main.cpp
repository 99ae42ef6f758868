/*
 * Runs one group utility; its result becomes the exit status.
 */
#include "distribution/groups/utilities/group_utility.h"

int main(int argc, char** argv) { return qel::groups::GroupUtility().run(argc, argv); }
