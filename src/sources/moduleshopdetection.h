#pragma once

#include "sources/shopdetection.h"
#include "sources/sourcedetection.h"

#include <QPointer>

#include <memory>

class SearchAdapter;

// The window's Add... on the library's SourceDetection: each try as a progress line, then,
// for a recognised kind, a test search of the new source for its first offers.
class ModuleShopDetection : public ShopDetection
{
public:
    // How many offers of the test search are shown.
    static constexpr int kOffersShown = 5;

    ModuleShopDetection();
    ~ModuleShopDetection() override;

    void start(const QString &address, const QString &keywords, std::function<void(const QString &)> progress,
               std::function<void(const Outcome &)> done) override;
    void cancel() override;

private:
    void detected(const SourceDetection::Result &result);

    SourceDetection m_detection;
    QString m_keywords;
    std::function<void(const QString &)> m_progress;
    std::function<void(const Outcome &)> m_done;
    QPointer<SearchAdapter> m_test;
    bool m_cancelled = false;
};
