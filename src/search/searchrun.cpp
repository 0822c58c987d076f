#include "search/searchrun.h"

#include "results/resultlist.h"
#include "search/servicereport.h"

#include <QCoreApplication>
#include <QEventLoop>

SearchRun::SearchRun(const Setup &setup, QObject *parent)
    : QObject(parent)
    , m_setup(setup)
{
}

bool SearchRun::takeOffer(int row, const Offer &offer)
{
    m_setup.report->offerArrived(row);
    // Once the search has ended (Stop came), what is still on its way is dropped.
    const ResultList::Links links = m_setup.rows.at(row).source ? ResultList::Links::AsGiven : ResultList::Links::Partner;
    if (!m_setup.report->isGathering() || !m_setup.list->placeOffer(offer, m_setup.searchWords, links))
        return false;
    m_setup.report->offerPlaced(row);
    return true;
}

void SearchRun::yield()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
