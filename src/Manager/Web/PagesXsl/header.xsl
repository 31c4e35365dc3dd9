<?xml version="1.0" encoding="UTF-8"?>
<!-- The title bar of every page. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template name="header">
<div class="header"><img src="img/orvoOk.png" alt=""/> Maldren Orvo MultiSite</div>
</xsl:template>
</xsl:stylesheet>
