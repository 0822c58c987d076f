// The BottomDollar result page parser, fed arbitrary bytes in arbitrary pieces.
// Every text it reports is cleaned, the item link included.

#include "adapterpage.h"

#include "providers/bottomdollar/clsbottomdollar.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzzing::fuzzAdapterPage<clsBottomDollar>(data, size, Fuzzing::ItemLink::Cleaned);
    return 0;
}
