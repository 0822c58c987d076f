#pragma once

// Offers and result rows for tests, written field by field, so that no test has an argument
// order of its own for the five texts. A test keeps a base offer with the texts it does not
// care about and names only what a case is about:
//     const TestOffer shop = TestOffer().vendor("Shop").vendorUrl("http://shop.example/");
//     list.append(shop.item("Red truck").url("http://a/1").row());
// Narrow texts are read as UTF-8.

#include "common/offerstrings.h"

class TestOffer
{
public:
    TestOffer() = default;

    TestOffer item(const QString &value) const { return with(&Offer::item, value); }
    TestOffer vendor(const QString &value) const { return with(&Offer::vendor, value); }
    TestOffer price(const QString &value) const { return with(&Offer::price, value); }
    TestOffer url(const QString &value) const { return with(&Offer::url, value); }
    TestOffer vendorUrl(const QString &value) const { return with(&Offer::vendorUrl, value); }

    TestOffer item(const char *value) const { return item(QString::fromUtf8(value)); }
    TestOffer vendor(const char *value) const { return vendor(QString::fromUtf8(value)); }
    TestOffer price(const char *value) const { return price(QString::fromUtf8(value)); }
    TestOffer url(const char *value) const { return url(QString::fromUtf8(value)); }
    TestOffer vendorUrl(const char *value) const { return vendorUrl(QString::fromUtf8(value)); }

    operator Offer() const { return m_offer; }
    const Offer &offer() const { return m_offer; }
    // The row of the result list that shows this offer.
    ResultRow row() const { return ResultRow::fromOffer(m_offer); }

private:
    TestOffer with(QString Offer::*field, const QString &value) const
    {
        TestOffer copy = *this;
        copy.m_offer.*field = value;
        return copy;
    }

    Offer m_offer;
};
