/*
 * Runs one group table resource; its result becomes the exit status.
 */
#include "distribution/groups/qeldtmr0/table_resource.h"

int main(int argc, char** argv) { return qel::groups::TableResource().run(argc, argv); }
