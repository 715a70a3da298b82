// libFuzzer target: any bytes as a DVB2000 list (see import_fuzz.h for what is checked).

#include "exchange/dvb_parser.h"
#include "import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vexo::fuzz::fuzzImport(data, size, ".dvb", &vexo::exchange::readDvbFile);
}
