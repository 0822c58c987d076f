#pragma once

#include "providers/offer.h"
#include "sources/sourcedefinition.h"
#include "sources/sourcereaders.h"

#include <QJsonValue>
#include <QString>
#include <QUrl>

// What a reader found of one offer, as the page wrote it, and how it becomes the offer the
// list shows: links resolved against the page and stripped of the definition's drop_params,
// the definition's fixed values where the page gave none, the price in the list's form.
struct FoundOffer
{
    QString item;
    QString link;
    QString price;
    QString currency;
    QString vendor;
    QString vendorLink;
    QString availability;
    // The digits of the price's smaller unit, when a rule gave them; -1: the definition's.
    int minorDigits = -1;

    // The text a rule of `fields` with this name fills; null for a name that is no field.
    QString *field(const QString &name);
};

// place: the offer's place on the page, from 1; an offer without a link of its own links
// to the page with "#place".
Offer finishOffer(const SourceDefinition &definition, const FoundOffer &found, const QUrl &page,
                  int place);

// Adds found to reading as the offer at place, unless it names no item (nothing to show).
void addFound(SourceReaders::Reading &reading, const SourceDefinition &definition,
              const FoundOffer &found, const QUrl &page, int place);

// A result's text as a Reading keeps it for the diagnosis: simplified, its start only.
QString diagnosisText(const QString &text);

// A JSON value as a field's text: a string as it is, a number as JSON would write it, true
// and false as those words; anything else is empty.
QString jsonValueText(const QJsonValue &value);

// schema.org's short name of an availability ("https://schema.org/InStock" is "InStock");
// JSON's true and false are InStock and OutOfStock.
QString availabilityName(const QString &text);

// The scheme and host (and port) of an address: "https://shop.example".
QString originOf(const QUrl &url);
