#include <QWidget>
#include <string>
