#pragma once

#include <QString>

// Where the four shopping services are reached: "host" or "host:port". The built-in
// defaults come from the build (they point at the bundled demo shops); the environment
// variables CARTOLAN_BOTTOMDOLLAR_HOST, CARTOLAN_VIRTUALOUTLET_HOST, CARTOLAN_SHOPFIND_HOST
// and CARTOLAN_IMALL_HOST override them.
namespace ServiceHosts {

QString bottomDollar();
QString virtualOutlet();
QString shopFind();
QString iMall();

} // namespace ServiceHosts
