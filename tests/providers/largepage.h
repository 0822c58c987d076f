#pragma once

// Result pages of thousands of items, built in the tests, for checking that a large page is
// read whole, in order and exactly as a small page of the same shape. Item i of a page is
// made by the test from number(i), which it writes into the item's name, links and vendor;
// an item of a large page then yields what the item of the same kind yields on a small
// page, with the number changed.

#include "common/testserver.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace LargePage {

// Enough items that reading the page over and over from its start would show in the run
// time, few enough for a debug build.
constexpr int kItems = 3000;

// "N" and five digits: no item's number occurs inside another's or in the page's own text.
inline QByteArray number(int i)
{
    return QByteArrayLiteral("N") + QByteArray::number(10000 + i);
}

inline QByteArray page(const QByteArray &head, const std::function<QByteArray(int)> &item,
                       int count, const QByteArray &tail)
{
    QByteArray text = head;
    for (int i = 0; i < count; ++i)
        text += item(i);
    return text + tail;
}

// What an adapter reported: its status texts and its items, one text per item.
struct Reported
{
    QStringList statuses;
    QStringList items;
};

inline Reported reported(const AdapterRecorder &recorder)
{
    Reported out;
    out.statuses = recorder.statuses;
    for (const AdapterRecorder::Item &item : recorder.items)
        out.items.append(QStringList{item.item, item.vendor, item.price, item.url, item.vendorUrl}
                             .join(QLatin1Char('|')));
    return out;
}

// What a page of count items should report, from what a page of its first kinds items (one
// of each kind; item i is of kind i % kinds) reported. The texts before the first item's
// and after the last item's (the fetch's own statuses) stay where they are.
inline Reported scaled(const Reported &small, int kinds, int count)
{
    const auto scale = [kinds, count](const QStringList &texts) {
        const auto itemOf = [kinds](const QString &text) {
            for (int k = 0; k < kinds; ++k) {
                if (text.contains(QLatin1String(number(k))))
                    return k;
            }
            return -1;
        };
        qsizetype first = 0;
        while (first < texts.size() && itemOf(texts.at(first)) < 0)
            ++first;
        qsizetype last = texts.size();
        while (last > first && itemOf(texts.at(last - 1)) < 0)
            --last;
        QStringList out = texts.mid(0, first);
        for (int i = 0; i < count; ++i) {
            const QString own = QString::fromLatin1(number(i % kinds));
            for (qsizetype t = first; t < last; ++t) {
                if (itemOf(texts.at(t)) == i % kinds)
                    out.append(QString(texts.at(t)).replace(own, QString::fromLatin1(number(i))));
            }
        }
        return out + texts.mid(last);
    };
    return {scale(small.statuses), scale(small.items)};
}

} // namespace LargePage
