#include "test_support.h"
class T : public QObject { Q_OBJECT };
VANTORA_TEST_MAIN(T)
#include "tst_remotecfg_router.moc"
