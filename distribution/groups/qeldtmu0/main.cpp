/*
 * Runs one table utility; its result becomes the exit status.
 */
#include "distribution/groups/utilities/table_utility.h"

int main(int argc, char** argv) { return qel::groups::TableUtility().run(argc, argv); }
