#pragma once

// The sources' figures, each beside a peer from Debian measured in the same run: reading the
// offers of a 2 MiB result page per format beside Python's lxml, and searching sources over
// the shaped network beside curl.
void sourceReadFigures(bool quick);
void sourceNetworkFigures(bool quick);
