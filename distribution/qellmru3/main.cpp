/*
 * Runs the verify utility; the exit status is what run returns.
 */
#include "distribution/qellmru3/verify_utility.h"

int main(int argc, char** argv) { return qel::distribution::Verifier().run(argc, argv); }
