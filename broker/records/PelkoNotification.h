// One publication to deliver to one subscriber; holds copies only.
#ifndef PELKO_NOTIFICATION_H
#define PELKO_NOTIFICATION_H

#include <string>

namespace pelko {

class PelkoPublication;
class PelkoSubscription;

class PelkoNotification {
 public:
  // Both pointers must be non-null. They are read only during construction, so either record may
  // be freed afterwards.
  PelkoNotification(PelkoPublication* publication,
                    PelkoSubscription* subscription);
  PelkoNotification(const PelkoNotification&) = delete;
  PelkoNotification& operator=(const PelkoNotification&) = delete;

  // The references returned here and below point into the notification and must not outlive it.
  const std::string& GetIPAddress() const { return ipAddress; }
  unsigned short GetPort() const { return port; }
  const std::string& GetSubId() const { return subId; }
  const std::string& GetPub() const { return pub; }

 private:
  std::string ipAddress;
  unsigned short port;
  std::string subId;
  std::string pub;
};

}  // namespace pelko

#endif
