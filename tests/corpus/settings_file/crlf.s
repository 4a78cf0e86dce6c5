STACK=300
FILES=512K
; comment

SORT=sweden
