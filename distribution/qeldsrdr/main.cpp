#include "distribution/qeldsrdr/requester.h"

int main(int argc, char** argv) { return qel::distribution::Requester().run(argc, argv); }
