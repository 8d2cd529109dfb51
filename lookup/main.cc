// tel-geo: where a North American telephone number belongs.
#include "lookup/driver.h"
#include "runtime/command_line.h"

int main(int argc, char** argv) {
  telgeo::startCommandLine(argc, argv);
  telgeo::runLookup();
}
