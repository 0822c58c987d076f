/*
 * Each call makes a separate printer with print settings of its own.
 */
#include "print/printplugin.h"

#include "print/printsupportprinter.h"

ResultsPrinter *PrintPlugin::createPrinter()
{
    return new PrintSupportPrinter;
}
