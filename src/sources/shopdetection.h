#pragma once

#include "providers/offer.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

// Finding out how a shop is searched from its address alone, as "Add..." in the Sources window
// and "cartolan-source add" do: the presets tried in turn, and the search the home page
// announces. A kind is recognised by the shape of an answer, never by whether some keywords
// happen to find offers; the test search only shows what the new source finds.
class ShopDetection
{
public:
    struct Outcome
    {
        // Empty when no kind was recognised; then tried says what was tried and what each
        // answered, one line each.
        QString kind;
        QString searchUrl;
        // The source file to write, and the id it would be written under.
        QJsonObject source;
        QString id;
        QStringList tried;
        // The first offers of the test search.
        QList<Offer> offers;

        bool found() const { return !kind.isEmpty(); }
    };

    virtual ~ShopDetection() = default;

    // Starts looking at the shop at address; progress tells each thing it tries, as it tries
    // it; done comes once, at the end, unless cancel() came first. The test search asks for
    // keywords.
    virtual void start(const QString &address, const QString &keywords,
                       std::function<void(const QString &line)> progress,
                       std::function<void(const Outcome &outcome)> done) = 0;
    // Stops at once; done is not called afterwards.
    virtual void cancel() = 0;
};
