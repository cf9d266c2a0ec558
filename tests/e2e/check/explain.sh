#!/bin/bash
# placeholder
exit 0
