#include "distribution/qeldsrds/server.h"

int main(int argc, char** argv) { return qel::distribution::DistributionServer().run(argc, argv); }
