#pragma once

#include "common/testserver.h"

#include <QtTest>

// A search of a category the service does not serve ends at once: Done alone, and no
// connection to the server, not even a late one.
inline void checkUnservedCategory(SearchAdapter &adapter, const AdapterRecorder &recorder,
                                  const TestServer &server, const QString &category)
{
    adapter.Search(QStringLiteral("red+truck"), category);

    QCOMPARE(recorder.events, QStringList{QStringLiteral("D")});
    QVERIFY(adapter.isDone());
    QTest::qWait(20);
    QCOMPARE(server.connectionCount(), 0);
}
