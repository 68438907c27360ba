# Language standard, warnings and defines shared by every target.
add_library(qhkj_common INTERFACE)
target_compile_features(qhkj_common INTERFACE cxx_std_20)
target_compile_options(qhkj_common INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wold-style-cast
  $<$<BOOL:${QHKJ_WERROR}>:-Werror>)
target_compile_definitions(qhkj_common INTERFACE
  _GLIBCXX_ASSERTIONS
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QHKJ_VERSION="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
target_include_directories(qhkj_common INTERFACE ${PROJECT_SOURCE_DIR}/src)
