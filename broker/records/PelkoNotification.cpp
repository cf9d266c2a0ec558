/*
 * Copies what a delivery needs out of a publication and a subscription.
 */
#include "PelkoNotification.h"

#include "PelkoPublication.h"
#include "PelkoSubscription.h"

namespace pelko {

// The cast undoes the subscription's signed 16-bit storage: port 40000 is held there as -25536 and
// becomes 40000 again.
PelkoNotification::PelkoNotification(PelkoPublication* publication,
                                     PelkoSubscription* subscription)
    : ipAddress(subscription->GetNotifyIPAddress()),
      port((unsigned short)subscription->GetNotifyPort()),
      subId(subscription->GetId()),
      pub(publication->GetPub()) {}

}  // namespace pelko
