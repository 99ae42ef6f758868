/*
 * Runs the move utility; the exit status is what run returns.
 */
#include "distribution/qellmru2/move_utility.h"

int main(int argc, char** argv) { return qel::distribution::Mover().run(argc, argv); }
