// The iMall result page parser, fed arbitrary bytes in arbitrary pieces.
// Its item link is the raw text between the quotes of the page's link, as the service
// wrote it; every other text is cleaned.

#include "adapterpage.h"

#include "providers/imall/clsimall.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzzing::fuzzAdapterPage<clsiMall>(data, size, Fuzzing::ItemLink::RawBetweenQuotes);
    return 0;
}
