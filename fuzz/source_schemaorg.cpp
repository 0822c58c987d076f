// The schema.org reader on arbitrary pages: JSON-LD scripts found by their bytes, and the
// microdata of the parsed page when they give no offers.

#include "sourcepage.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QList<SourceDefinition> definitions{Fuzzing::fuzzSource(SourceDefinition::Format::SchemaOrg)};
    Fuzzing::readPage(data, size, definitions);
    return 0;
}
