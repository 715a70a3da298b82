// libFuzzer target: any bytes as a Lyngsat list (see import_fuzz.h for what is checked).

#include "exchange/dat_parser.h"
#include "import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vexo::fuzz::fuzzImport(data, size, ".dat", &vexo::exchange::readDatFile);
}
