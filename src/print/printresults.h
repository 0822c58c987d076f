#pragma once

#include "print/resultsprinter.h"

class QPrinter;

// Prints the rows as a plain text listing, starting at the top left of the printable area:
//
//   Brimvex Cartolan Search Results        Arial 24 pt bold
//   ------------------------------------   black rule, from x = 0 to the right margin, or
//                                          25/1440 inch short of the paper's edge where
//                                          the margin is narrower than that
//   (empty line, 24 pt)
//   item text                              Arial 12 pt, four lines per row
//        - vendor
//        - $price                          (a price with its currency code: "- 11.05 GBP")
//   (empty line)
//
// Lines are not wrapped: one wider than the printable area ends in an ellipsis at the right
// margin, and the title is made smaller on paper too narrow for it. A line that does not fit
// on the page starts a new page, and the title is not repeated there; an offer's three
// printed lines start a new page together rather than being split. The document is named
// after the title (a PDF's title). perRow runs after every row, so the caller can let window
// events run during a long printout. On failure the print job is abandoned.
bool paintResults(QPrinter &printer, const QList<ResultRow> &rows,
                  const std::function<void()> &perRow, PrintResultsError *error);
