/*
 * Runs the table utility; the exit status is what run returns.
 */
#include "distribution/qellmru1/table_utility.h"

int main(int argc, char** argv) { return qel::distribution::TableUtility().run(argc, argv); }
