#include "api/qeldbr00/database_server.h"

int main(int argc, char** argv) { return qel::sql::server::DatabaseServer().run(argc, argv); }
