#pragma once

// The watch database's rows of the table: size on disk and a history read.
void watchFigures(bool quick);
