<?xml version="1.0" encoding="UTF-8"?>
<!-- The title bar of every page. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template name="header">
<div class="header"><img src="img/orvoOk.png" alt=""/> Maldren Orvo MultiSite</div>
</xsl:template>
<!-- A console's state (OFF, HALF, ON) in the pages' words. -->
<xsl:template name="stateName">
<xsl:param name="state"/>
<xsl:choose>
<xsl:when test="$state = 'ON'">Conectado</xsl:when>
<xsl:when test="$state = 'HALF'">Sem central</xsl:when>
<xsl:otherwise>Parado</xsl:otherwise>
</xsl:choose>
</xsl:template>
<!-- A flag (TRUE, FALSE) in the pages' words. -->
<xsl:template name="yesNo">
<xsl:param name="value"/>
<xsl:choose>
<xsl:when test="$value = 'TRUE'">Sim</xsl:when>
<xsl:otherwise>Não</xsl:otherwise>
</xsl:choose>
</xsl:template>
</xsl:stylesheet>
