#pragma once
// A device's capability record (flags from its capability string and algorithm lists),
// kept per device by the capability registry. Declared here until the registry lands;
// pages only pass it by pointer.

struct TDevCapabilityInfo;
